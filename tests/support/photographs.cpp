// The conversion of python3-skimage's photographs: PIL reads the PNG in grey, numpy thins and
// raises it, and the raster goes out behind a P5 header of its own.
#include "photographs.h"

#include <filesystem>

#include "run.h"

std::string write_photograph(const std::string &name, const std::string &path, int lowest,
                             int step) {
  const char *const script =
      "import sys, numpy\n"
      "from PIL import Image\n"
      "name, path, lowest, step = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])\n"
      "png = '/usr/lib/python3/dist-packages/skimage/data/' + name + '.png'\n"
      "grey = numpy.asarray(Image.open(png).convert('L'))[::step, ::step]\n"
      "grey = numpy.maximum(grey, lowest).astype(numpy.uint8)\n"
      "with open(path, 'wb') as f:\n"
      "    f.write(b'P5\\n%d %d\\n255\\n' % (grey.shape[1], grey.shape[0]) + grey.tobytes())\n";
  const RunResult r = run_program({"/usr/bin/python3", "-c", script, name, path,
                                   std::to_string(lowest), std::to_string(step)},
                                  "", "", {}, 120);
  if (r.status == 0 && std::filesystem::exists(path)) return "";
  return name + ": " + (r.err.empty() ? "the converter wrote no picture" : r.err);
}
