// Start-up of the engine as the batch mode makes it for a picture the test generates: a flat
// one or one of ramps, of any size, with the run's methods and the store's sizes.
#ifndef KORVINDO_TESTS_GENERATED_ENGINE_H
#define KORVINDO_TESTS_GENERATED_ENGINE_H

#include <gtest/gtest.h>

#include <cmath>

#include "bgs.h"
#include "params.h"
#include "picture.h"
#include "vor.h"

enum class Content { flat, ramps };

// What the engine is started with.
struct EngineCase {
  const char *name;
  Content content;
  int width, height;
  int prediction, restoration, ipnum, ewm, adaption;
  // Below 50 the sets cannot grow beyond it (a size of a power of two would also refuse the
  // list's tables of that many bytes).
  int set_size;
  int samples;   // the run's samples; the store holds 20 more
  int vd_size;   // entries of the store; 0: four per sample and 100 more
  bool grid = false;  // samples aligned on the pixel grid
};

// Without adaption the samples go where the diagram alone puts them, and so does every
// sample of a picture of one grey: symmetrically, from the picture's centre out. On a square
// of 129 pixels a side, pixel centres and samples then lie on multiples of 1/256, where squared
// distances are exact and many tie; the ramps give the samples at equal distances different
// greys, so that which of them comes first shows. The ramps also have structure, noise and,
// on 120 by 77 pixels, sides that are not powers of two.
inline double content_gray(Content content, int i, int j)
{
  if (content == Content::flat)
    return 0.5;
  const double disc = (i - 40) * (i - 40) + (j - 30) * (j - 30) < 400 ? 0.3 : 0.0;
  const unsigned noise = (static_cast<unsigned>(i) * 2654435761u ^ static_cast<unsigned>(j) * 40503u) % 17;
  return 0.1 + 0.5 * i / 120.0 + 0.2 * std::sin(j / 5.0) * 0.5 + disc + noise / 200.0;
}

// The batch mode's geometry for a picture of this size, its buffers and a fresh store; with
// `overhang`, the picture runs that many pixels past the right side of the window.
inline void start_engine(const EngineCase &c, int overhang = 0)
{
  INTERACTIVE_MODE = FALSE;
  set_batch_geometry(c.width, c.height);
  PIC_MAX_X += overhang * WIN_MAX_X / (c.width - 1);
  PIC_W = PIC_MAX_X;
  ASSERT_EQ(Init_Graphics(WIN_MIN_X, WIN_MIN_Y, WIN_MAX_X, WIN_MAX_Y), 0);
  ASSERT_EQ(Init_Picture(), 0);
  for (int j = 0; j < c.height; j++)
    for (int i = 0; i < c.width; i++)
      Set_Pixel_Gray_Level(the_picture, i, j, content_gray(c.content, i, j));
  PREDICTION_METHOD = c.prediction;
  RESTORATION_METHOD = c.restoration;
  IPNUM = c.ipnum;
  EQUAL_WEIGHT_METHOD = c.ewm;
  ADAPTION_METHOD = c.adaption;
  GA_MODE = c.grid ? TRUE : FALSE;
  SET_SIZE = c.set_size;
  MAX_SAMPLE_POINTS = c.samples + 20;
  MAX_VD_SIZE = c.vd_size != 0 ? c.vd_size : 4 * MAX_SAMPLE_POINTS + 100;
  ASSERT_EQ(Init_Voronoi(), VOR_OK);
}

#endif
