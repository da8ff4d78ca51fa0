// The restorations that compute each pixel once, and those that start from the last one,
// against the plain traversal that computes every pixel at every visit of every triangle: the
// same pictures to the last bit, the same status and message, along long sampling runs under
// every method, IPNUM from 1 to 16, every equal-weight policy and every adaption, on pictures
// whose pixel centres and samples lie where distances tie exactly, and with sets held at a
// small capacity, as when memory for their growth cannot be had, so that restorations fail in
// between.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "generated_engine.h"
#include "memory_refusal.h"
#include "restore.h"
#include "run.h"

namespace {

// A sampling run: the engine it starts, and the steps of its restorations.
struct RunCase : EngineCase {
  int least_step = 20;  // the samples are placed in steps of least_step to 130 more
  bool owners_past_two_bytes = false;  // entries past 65,535 come into use
};

std::ostream &operator<<(std::ostream &os, const RunCase &c) { return os << c.name; }

// What a restoration left: the picture, bit for bit, its status and the engine's message.
struct Outcome {
  std::vector<double> picture;
  int status;
  std::string message;
  bool operator==(const Outcome &o) const
  {
    return status == o.status && message == o.message && picture.size() == o.picture.size() &&
           std::memcmp(picture.data(), o.picture.data(), picture.size() * sizeof(double)) == 0;
  }
};

Outcome restore_with(int (*restoration)(void))
{
  Outcome o;
  o.status = restoration();
  o.message = Last_Vor_Errmsg();
  for (int j = 0; j < PICTURE_SIZE_Y; j++)
    for (int i = 0; i < PICTURE_SIZE_X; i++)
      o.picture.push_back(Get_Pixel_Gray_Level(restored_picture, i, j));
  INTERPULATION_METHOD = PREDICTION_METHOD;  // the sampling goes on predicting
  return o;
}

// What a statistics table's rows measure, kept from row to row, against a pass over the
// pictures: the same to the last bit.
void expect_table_fidelity(size_t step)
{
  double mse, largest, snr, table_mse, table_largest, table_snr;
  fidelity_measures(&mse, &largest, &snr);
  table_fidelity_measures(&table_mse, &table_largest, &table_snr);
  EXPECT_EQ(std::memcmp(&mse, &table_mse, sizeof mse), 0) << "MSE, step " << step;
  EXPECT_EQ(largest, table_largest) << "step " << step;
  EXPECT_EQ(std::memcmp(&snr, &table_snr, sizeof snr), 0) << "SNR, step " << step;
}

// One sampling run from a fresh store, restoring after each step as `restoration` does; the
// run is the same whatever the restorations, which draw no random number. The restorations
// from the last one are measured as a statistics table measures its rows.
std::vector<Outcome> run(const std::vector<int> &steps, int (*restoration)(void))
{
  srand(1);  // the generator's state when it is never seeded
  EXPECT_EQ(Reset_DB(), VOR_OK);
  Reset_PBuffer();
  end_fidelity_tally();
  for (int j = 0; j < PICTURE_SIZE_Y; j++)
    for (int i = 0; i < PICTURE_SIZE_X; i++)
      Set_Pixel_Gray_Level(restored_picture, i, j, 0.25);
  INTERPULATION_METHOD = PREDICTION_METHOD;
  std::vector<Outcome> outcomes;
  for (int step : steps) {
    for (int k = 0; k < step; k++)
      if (Add_Vor_Point(FALSE, 0.0, 0.0) != VOR_OK) {
        ADD_FAILURE() << "sampling stopped: " << Last_Vor_Errmsg();
        return outcomes;
      }
    outcomes.push_back(restore_with(restoration));
    if (restoration == restore_picture_again)
      expect_table_fidelity(outcomes.size());
  }
  // A store that did not change restores to the same picture again.
  outcomes.push_back(restore_with(restoration));
  return outcomes;
}

// The steps of a run of `samples` samples, a restoration after each step.
std::vector<int> steps_of(int samples, int least_step = 20)
{
  std::mt19937 steps_from(samples);
  std::vector<int> steps;
  for (int placed = 0; placed < samples;) {
    const int step =
        std::min(least_step + static_cast<int>(steps_from() % 131), samples - placed);
    steps.push_back(step);
    placed += step;
  }
  return steps;
}

class RestorationEquivalence : public ::testing::TestWithParam<RunCase> {};

// The plain restoration with sets that may grow, for a run whose sets are otherwise held.
int restore_plainly_with_growth(void)
{
  const std::size_t held = refused_size;
  refused_size = 0;
  const int status = restore_picture_plainly();
  refused_size = held;
  return status;
}

// A fast restoration walks fewer neighbourhoods than the plain one: where the sets cannot grow
// it fails only at a walk of its own, and leaves then the plain restoration's picture and
// message; where it succeeds, its picture is the plain one's with sets that may grow.
TEST_P(RestorationEquivalence, EveryRestorationGivesThePlainTraversalsPicture)
{
  const RunCase &c = GetParam();
  start_engine(c);
  const std::vector<int> steps = steps_of(c.samples, c.least_step);
  const bool held = c.set_size < 50;
  if (held)
    refuse_set_growth(c.set_size);
  const std::vector<Outcome> plain = run(steps, restore_picture_plainly);
  const std::vector<Outcome> whole = run(steps, Restore_Picture);
  const std::vector<Outcome> again = run(steps, restore_picture_again);
  const std::vector<Outcome> grown = held ? run(steps, restore_plainly_with_growth) : plain;
  refused_size = 0;
  ASSERT_EQ(plain.size(), steps.size() + 1);
  ASSERT_EQ(whole.size(), plain.size());
  ASSERT_EQ(again.size(), plain.size());
  ASSERT_EQ(grown.size(), plain.size());
  int failed = 0, fast_failed = 0;
  for (size_t k = 0; k < plain.size(); k++) {
    const auto expected = [&](const Outcome &fast) -> const Outcome & {
      return fast.status == VOR_OK ? grown[k] : plain[k];
    };
    EXPECT_TRUE(whole[k] == expected(whole[k])) << "whole restoration, step " << k;
    EXPECT_TRUE(again[k] == expected(again[k])) << "restoration from the last one, step " << k;
    EXPECT_EQ(grown[k].status, VOR_OK) << "step " << k;
    failed += plain[k].status != VOR_OK;
    fast_failed += (whole[k].status != VOR_OK) + (again[k].status != VOR_OK);
  }
  if (held) {
    EXPECT_GT(failed, 0) << "the sets held small were meant to fail some restorations";
  }
  // On the flat square the distances tie, which leaves pixels to their walks.
  if (held && c.content == Content::flat) {
    EXPECT_GT(fast_failed, 0) << "no fast restoration failed with the sets held small";
  }
  if (c.owners_past_two_bytes) {
    EXPECT_GT(NEXT_VD, 0x10000) << "no triangle's entry took an owner's third byte";
  }
  End_Voronoi();
}

// A restoration from the last one on the flat square, where distances tie and pixels are left
// to their walks, with each of its allocations refused in turn, once, those that throw
// included: it succeeds, or fails with its message, and the next restoration, with memory,
// gives the plain restoration's picture.
TEST(RestorationMemory, EveryAllocationRefusedOnceFailsThatRestorationAlone)
{
  start_engine({"flat_r3_n3", Content::flat, 65, 65, 3, 3, 3, 1, 0, 100, 120, 0});
  const auto sample_on = [](int count) {
    INTERPULATION_METHOD = PREDICTION_METHOD;
    for (int k = 0; k < count; k++)
      ASSERT_EQ(Add_Vor_Point(FALSE, 0.0, 0.0), VOR_OK) << Last_Vor_Errmsg();
  };
  int failed = 0;
  long refused = 0;
  for (;; refused++) {
    SCOPED_TRACE("allocation " + std::to_string(refused));
    srand(1);
    ASSERT_EQ(Reset_DB(), VOR_OK);
    end_fidelity_tally();
    sample_on(40);
    ASSERT_EQ(restore_with(restore_picture_again).status, VOR_OK);
    sample_on(20);
    refuse_throwing_too = true;
    one_refusal_after = refused;
    const int status = restore_picture_again();
    const bool met = one_refusal_after == -1;
    refuse_throwing_too = false;
    one_refusal_after = -1;
    if (!met)
      break;  // the restoration made fewer allocations: each of them has been refused
    if (status != VOR_OK) {
      failed++;
      EXPECT_STRNE(Last_Vor_Errmsg(), "Restoration initiated ...");
    }
    sample_on(10);
    const Outcome again = restore_with(restore_picture_again);
    EXPECT_EQ(again.status, VOR_OK) << again.message;
    EXPECT_TRUE(again == restore_with(restore_picture_plainly));
  }
  EXPECT_GT(refused, 10);
  EXPECT_GT(failed, 0);
  End_Voronoi();
}

// Every restoration method 1 to 9, IPNUM 1 to 16, equal-weight policies 1 to 4 and adaptions
// 0 to 3; the cases named sets_fail fail restorations with sets that cannot grow: the plain
// ones on every picture, the fast ones too on the flat square.
const RunCase cases[] = {
    {"square_r1_n1", Content::ramps, 129, 129, 1, 1, 1, 1, 0, 100, 900, 0},
    {"ramps_r2_n2_lifo", Content::ramps, 120, 77, 2, 2, 2, 2, 1, 100, 900, 0},
    {"flat_r3_n3_random", Content::flat, 129, 129, 3, 3, 3, 3, 2, 100, 900, 0},
    {"ramps_r4_n4_xy", Content::ramps, 120, 77, 4, 4, 4, 4, 3, 100, 900, 0},
    {"square_r5_n5", Content::ramps, 129, 129, 1, 5, 5, 1, 0, 200, 800, 0},
    {"ramps_r6_n6_lifo", Content::ramps, 120, 77, 6, 6, 6, 2, 0, 200, 800, 0},
    {"ramps_r7_n7_random", Content::ramps, 120, 77, 7, 7, 7, 3, 3, 200, 800, 0},
    {"flat_r8_n8_xy", Content::flat, 129, 129, 8, 8, 8, 4, 1, 200, 800, 0},
    {"ramps_r9_n9", Content::ramps, 120, 77, 9, 9, 9, 1, 0, 200, 800, 0},
    {"square_r1_n10_random", Content::ramps, 129, 129, 2, 1, 10, 3, 0, 300, 700, 0},
    {"ramps_r2_n11_lifo", Content::ramps, 120, 77, 3, 2, 11, 2, 2, 300, 700, 0},
    {"ramps_r3_n12", Content::ramps, 120, 77, 5, 3, 12, 1, 3, 300, 700, 0},
    {"square_r4_n13_xy", Content::ramps, 129, 129, 4, 4, 13, 4, 0, 300, 700, 0},
    {"ramps_r6_n14", Content::ramps, 120, 77, 1, 6, 14, 1, 1, 400, 600, 0},
    {"ramps_r8_n15_random", Content::ramps, 120, 77, 9, 8, 15, 3, 2, 400, 600, 0},
    {"square_r9_n16_lifo", Content::ramps, 129, 129, 6, 9, 16, 2, 0, 400, 600, 0},
    {"ramps_r5_n6_sets_fail", Content::ramps, 120, 77, 1, 5, 6, 1, 0, 46, 500, 0},
    {"flat_r2_n6_sets_fail", Content::flat, 129, 129, 2, 2, 6, 3, 0, 33, 500, 0},
    // Long runs, a restoration every 20 to 150 samples, in a store of 70,000 entries, whose
    // owner words take three bytes.
    {"store_70000_square_r2_n3", Content::ramps, 129, 129, 2, 2, 3, 1, 0, 200, 3000, 70000},
    {"store_70000_ramps_r4_n16_random", Content::ramps, 120, 77, 4, 4, 16, 3, 1, 400, 1500, 70000},
    {"store_70000_flat_r7_n1_xy", Content::flat, 129, 129, 7, 7, 1, 4, 2, 100, 2500, 70000},
    // Pictures large for their samples, whose walks leave gaps row after row.
    {"gaps_ramps_r2_n3", Content::ramps, 400, 300, 2, 2, 3, 1, 1, 200, 1500, 0},
    {"gaps_flat_r1_n1", Content::flat, 401, 301, 1, 1, 1, 1, 0, 200, 1500, 0},
    {"gaps_ramps_r3_n4_lifo", Content::ramps, 500, 120, 3, 3, 4, 2, 2, 200, 1500, 0},
    {"store_70000_flat_r3_n6_sets_fail", Content::flat, 129, 129, 3, 3, 6, 2, 0, 33, 1500, 70000},
    // Samples on the pixel grid, where the distances of pixel centres tie throughout.
    {"grid_ramps_r2_n1", Content::ramps, 120, 77, 1, 2, 1, 1, 1, 100, 1500, 0, true},
    {"grid_square_r4_n5_random", Content::ramps, 129, 129, 2, 4, 5, 3, 2, 200, 1200, 0, true},
    {"grid_store_70000_flat_r9_n3", Content::flat, 129, 129, 9, 9, 3, 4, 0, 200, 1500, 70000, true},
    // A long run whose triangles' entries run past 65,535, in steps of 600 to 730.
    {"long_ramps_r1_n3", Content::ramps, 240, 180, 1, 1, 3, 1, 0, 200, 34000, 0, false, 600, true},
};

INSTANTIATE_TEST_SUITE_P(Runs, RestorationEquivalence, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<RunCase> &param_info) {
                           return std::string(param_info.param.name);
                         });

}  // namespace

namespace {

// A picture whose rectangle runs a pixel past the buffers leaves no room for the owners: every
// restoration is then the plain one, row after row.
TEST(RestorationPaths, OwnersThatDoNotFitLeaveThePlainRestoration)
{
  const RunCase c = {"overhang", Content::ramps, 120, 77, 2, 2, 3, 1, 0, 200, 600, 0};
  start_engine(c, 1);
  ASSERT_GE(pic_maxsx, PICTURE_SIZE_X);
  const std::vector<int> steps = steps_of(c.samples);
  const std::vector<Outcome> plain = run(steps, restore_picture_plainly);
  const std::vector<Outcome> again = run(steps, restore_picture_again);
  ASSERT_EQ(again.size(), plain.size());
  for (size_t k = 0; k < plain.size(); k++) {
    EXPECT_EQ(plain[k].status, VOR_OK) << "step " << k;
    EXPECT_TRUE(again[k] == plain[k]) << "restoration from the last one, step " << k;
  }
  End_Voronoi();
}

// What a restoration from the last one leaves after the store started an epoch: a picture
// of other greys read into the samples, a database read back over later insertions, and a
// sample rewritten in place. Each time the owners of before no longer hold, and the
// restoration must give the plain restoration's picture of the store as it now is.
TEST(RestorationPaths, AnEpochOfTheStoreLeavesNothingOfTheLastRestoration)
{
  const RunCase c = {"epochs", Content::ramps, 129, 129, 2, 2, 4, 1, 0, 200, 800, 0};
  TempDir dir;
  const std::string db = dir.file("run.dgtz");
  struct Event {
    const char *what;
    void (*apply)(const std::string &db);
  };
  const Event events[] = {
      {"greys updated from another picture",
       [](const std::string &) {
         for (int j = 0; j < PICTURE_SIZE_Y; j++)
           for (int i = 0; i < PICTURE_SIZE_X; i++)
             Set_Pixel_Gray_Level(the_picture, i, j, 1.0 - content_gray(Content::ramps, i, j));
         Update_Grays();
       }},
      {"database loaded over later insertions",
       [](const std::string &file) {
         ASSERT_EQ(Save_DB(file.c_str()), 1);
         for (int k = 0; k < 60; k++)
           ASSERT_EQ(Add_Vor_Point(FALSE, 0.0, 0.0), VOR_OK) << Last_Vor_Errmsg();
         ASSERT_EQ(restore_picture_again(), VOR_OK) << Last_Vor_Errmsg();
         ASSERT_GT(Load_DB(file.c_str()), 0);
       }},
      {"sample rewritten in place",
       [](const std::string &) {
         const Sample s = SP[NEXT_SP / 2];
         Set_SP_Entry(NEXT_SP / 2, s.x, s.y, 1.0 - s.gray, s.prediction, s.delta);
       }},
  };
  for (const Event &e : events) {
    start_engine(c);
    run(steps_of(c.samples - 100), restore_picture_again);
    e.apply(db);
    const Outcome again = restore_with(restore_picture_again);
    const Outcome plain = restore_with(restore_picture_plainly);
    EXPECT_EQ(plain.status, VOR_OK) << e.what;
    EXPECT_TRUE(again == plain) << e.what;
    End_Voronoi();
  }
}

}  // namespace
