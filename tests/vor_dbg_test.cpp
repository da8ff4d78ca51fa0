// The diagnostic listings of the store, on the start diagram.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine_store_fixture.h"
#include "run.h"

namespace {

// What `print` writes on standard output.
std::string printed(const std::function<void()> &print)
{
  TempDir dir;
  const std::string path = dir.file("stdout.txt");
  std::fflush(stdout);
  const int saved = dup(1);
  FILE *f = std::fopen(path.c_str(), "w");
  dup2(fileno(f), 1);
  print();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::fclose(f);
  return read_file(path);
}

class VorDbg : public EngineStore {};

TEST_F(VorDbg, SamplesTableSetsTheExternalSamplesApart)
{
  // The external samples lie 3 units of 0.005 outside the corners and take the greys of the
  // corners after them; a corner reads the ramp's grey of its pixel.
  EXPECT_EQ(printed(Print_SP),
            "\n"
            "+--------+--------+--------+--------+\n"
            "| point  |    x   |    y   |  gray  |\n"
            "+--------+--------+--------+--------+\n"
            "|    1   | -0.015 | +1.015 | +0.000 |\n"
            "|    2   | +1.015 | +1.015 | +0.498 |\n"
            "|    3   | +1.015 | -0.015 | +0.747 |\n"
            "|    4   | -0.015 | -0.015 | +0.249 |\n"
            "|        |        |        |        |\n"
            "|    5   | +0.000 | +1.000 | +0.000 |\n"
            "|    6   | +1.000 | +1.000 | +0.498 |\n"
            "|    7   | +1.000 | +0.000 | +0.747 |\n"
            "|    8   | +0.000 | +0.000 | +0.249 |\n"
            "+--------+--------+--------+--------+\n");
}

TEST_F(VorDbg, DiagramTableShowsEveryEntryWithItsTypeLetterAndMark)
{
  // Blank line, rule, head, rule, the four nodes at infinity (INFINITE overflows its column,
  // their empty creator slot shows 0), the empty row, the ten nodes of the start diagram, rule.
  const std::string rule =
      "+---+---+------+------+----+----+----+----+----+----+----+----+----+------+---+";
  const std::vector<std::string> expected = {
      "",
      rule,
      "| N | t |   x  |   y  | p1 | p2 | p3 | v1 | v2 | v3 | e1 | e2 | e3 |weight| p |",
      rule,
      "|  1| N |+0.500|+2500.000|   1|   2|   0|   6|   0|   0|   0|   0|   0| 2500.000| F |",
      "|  2| N |+2500.000|+0.500|   2|   3|   0|   7|   0|   0|   0|   0|   0| 2500.000| F |",
      "|  3| N |+0.500|-2500.000|   3|   4|   0|  10|   0|   0|   0|   0|   0| 2500.000| F |",
      "|  4| N |-2500.000|+0.500|   4|   1|   0|  11|   0|   0|   0|   0|   0| 2500.000| F |",
      "|   |   |      |      |    |    |    |    |    |    |    |    |    |      |   |",
      "|  5| N |+0.500|+1.515|   1|   5|   6|  12|   6|  13|   0|   0|   0| 0.515| F |",
      "|  6| N |+0.500|+1.515|   5|   6|   2|   1|   5|   7|   0|   0|   0| 0.515| F |",
      "|  7| N |+1.515|+0.500|   2|   6|   7|   6|   2|   8|   0|   0|   0| 0.515| F |",
      "|  8| N |+1.515|+0.500|   6|   7|   3|  14|   7|   9|   0|   0|   0| 0.515| F |",
      "|  9| N |+0.500|-0.515|   3|   7|   8|   8|  14|  10|   0|   0|   0| 0.515| F |",
      "| 10| N |+0.500|-0.515|   7|   8|   4|   9|   3|  11|   0|   0|   0| 0.515| F |",
      "| 11| N |-0.515|+0.500|   4|   8|   5|   4|  10|  12|   0|   0|   0| 0.515| F |",
      "| 12| N |-0.515|+0.500|   8|   5|   1|  11|  13|   5|   0|   0|   0| 0.515| F |",
      "| 13| N |+0.500|+0.500|   5|   6|   8|  12|  14|   5|   0|   0|   0| 0.500| F |",
      "| 14| N |+0.500|+0.500|   6|   7|   8|  13|   9|   8|   0|   0|   0| 0.500| F |",
      rule,
  };
  EXPECT_EQ(lines_of(printed(Print_VD)), expected);
}

TEST_F(VorDbg, AllTablesWithoutPagingReadNothing)
{
  const std::string all = printed([] { Print_All(FALSE); });
  EXPECT_EQ(all, printed(Print_SP) + printed(Print_VD) + printed(Print_DT));
  EXPECT_EQ(all.find("Hit RETURN"), std::string::npos);
}

}  // namespace
