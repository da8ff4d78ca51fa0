// The conversion of python3-skimage's photographs, all of a call in one run of PIL: each PNG
// read in grey, raised and thinned, its raster behind a P5 header.
#include "photographs.h"

#include <filesystem>

#include "run.h"

std::string write_photographs(const std::string &dir, const std::vector<std::string> &names,
                              int lowest, int step) {
  const char *const script =
      "import sys\n"
      "from PIL import Image\n"
      "lowest, step = int(sys.argv[1]), int(sys.argv[2])\n"
      "for name in sys.argv[3:]:\n"
      "    png = '/usr/lib/python3/dist-packages/skimage/data/' + name + '.png'\n"
      "    grey = Image.open(png).convert('L').point(lambda v: max(v, lowest))\n"
      "    w, h = grey.size\n"
      "    raw = grey.tobytes()\n"
      "    rows = [raw[y * w:(y + 1) * w:step] for y in range(0, h, step)]\n"
      "    with open(name + '.pgm', 'wb') as f:\n"
      "        f.write(b'P5\\n%d %d\\n255\\n' % (len(rows[0]), len(rows)) + b''.join(rows))\n";
  std::vector<std::string> argv = {"/usr/bin/python3", "-c", script, std::to_string(lowest),
                                   std::to_string(step)};
  argv.insert(argv.end(), names.begin(), names.end());
  const RunResult r = run_program(argv, dir, "", {}, 120);
  std::string missing;
  for (const std::string &name : names)
    if (!std::filesystem::exists(dir + "/" + name + ".pgm")) missing += " " + name;
  if (r.status == 0 && missing.empty()) return "";
  return "photographs not converted:" + missing + (r.err.empty() ? "" : "\n" + r.err);
}
