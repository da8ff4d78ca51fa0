#ifndef KORVINDO_BOOLEAN_H
#define KORVINDO_BOOLEAN_H

// The system's truth values: an int holding TRUE or FALSE.
typedef int boolean;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#endif
