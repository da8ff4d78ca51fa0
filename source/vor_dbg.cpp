// Diagnostic listings of the store; part of vor.cpp, which includes it.
