// The diagnostic listings of the store, on the start diagram.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <sstream>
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

std::vector<std::string> lines_of(const std::string &text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class VorDbg : public EngineStore {};

TEST_F(VorDbg, SamplesTableSetsTheExternalSamplesApart)
{
  std::string expected =
      "\n+--------+--------+--------+--------+\n"
      "| point  |    x   |    y   |  gray  |\n"
      "+--------+--------+--------+--------+\n";
  char row[128];
  for (int i = 1; i < NEXT_SP; i++) {
    if (i == 5) expected += "|        |        |        |        |\n";
    std::snprintf(row, sizeof row, "|  %3d   | %+1.3lf | %+1.3lf | %+1.3lf |\n", i, SP[i].x,
                  SP[i].y, SP[i].gray);
    expected += row;
  }
  expected += "+--------+--------+--------+--------+\n";
  EXPECT_EQ(printed(Print_SP), expected);
  EXPECT_EQ(NEXT_SP, 9);
  // A picture corner, as the reset makes it: (0, 0) reads the bottom-left pixel.
  EXPECT_NE(expected.find("| +0.000 | +0.000 | "), std::string::npos);
}

TEST_F(VorDbg, DiagramTableShowsEveryEntryWithItsTypeLetterAndMark)
{
  const std::vector<std::string> lines = lines_of(printed(Print_VD));
  const std::string rule =
      "+---+---+------+------+----+----+----+----+----+----+----+----+----+------+---+";
  // Blank line, rule, head, rule, four nodes at infinity, the empty row, ten entries, rule.
  ASSERT_EQ(lines.size(), 1u + 3 + 4 + 1 + 10 + 1);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], rule);
  EXPECT_EQ(lines[2],
            "| N | t |   x  |   y  | p1 | p2 | p3 | v1 | v2 | v3 | e1 | e2 | e3 |weight| p |");
  EXPECT_EQ(lines[3], rule);
  EXPECT_EQ(lines[8],
            "|   |   |      |      |    |    |    |    |    |    |    |    |    |      |   |");
  EXPECT_EQ(lines.back(), rule);
  char row[160];
  for (int i = 1; i < NEXT_VD; i++) {
    const VorNode &n = VD[i];
    const char type = n.type == VD_NODE ? 'N' : n.type == VD_EDGE_POINT ? 'E' : 'I';
    std::snprintf(row, sizeof row,
                  "|%3d| %c |%+1.3lf|%+1.3lf|%4d|%4d|%4d|%4d|%4d|%4d|%4d|%4d|%4d| %1.3lf| %c |", i,
                  type, n.x, n.y, n.cp[1], n.cp[2], n.cp[3], n.nv[1], n.nv[2], n.nv[3], n.ep[1],
                  n.ep[2], n.ep[3], n.weight, n.pf ? 'T' : 'F');
    EXPECT_EQ(lines[i < 5 ? 3 + i : 4 + i], row);
  }
  // The nodes at infinity show 0 in their empty creator slot.
  EXPECT_EQ(VD[1].cp[3], 0);
}

TEST_F(VorDbg, AllTablesWithoutPagingReadNothing)
{
  const std::string all = printed([] { Print_All(FALSE); });
  EXPECT_EQ(all, printed(Print_SP) + printed(Print_VD) + printed(Print_DT));
  EXPECT_EQ(all.find("Hit RETURN"), std::string::npos);
}

}  // namespace
