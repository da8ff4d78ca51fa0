// The compaction measure and the statistics table of a batch run: its header, a row every
// SAMPLES_DELTA samples and at the end, each restoring the picture and measuring it, and the
// restored picture of each row with +oseq. Part of vor.cpp, which includes it, so that it
// shares the engine's file-level state with the sampling run that writes the rows.

// The statistics file of a batch sampling run; its stream is null while none is open. It
// takes its name when the run closes it; until then its rows so far are in its temporary
// file, each flushed as it is written.
static output_file statfp;
// Its name, for the line that reports a failed write.
static char stat_file_name[FILE_NAME_SIZE];
// TRUE once the statistics file or a sequence picture of the run has failed.
static boolean stat_failure = FALSE;
// TRUE once the restoration of a row of the run has failed; the row is written all the same.
static boolean stat_restoration_failure = FALSE;

// Bits per pixel: the entropy of the prediction errors of the corners and placed samples,
// times the samples per pixel.
double Calculate_Compaction(void)
{
  int hist[513] = {0};
  for (int i = FIRST_INNER_SP; i < NEXT_SP; i++)
    hist[SP[i].delta + 256]++;
  const int n = NEXT_SP - FIRST_INNER_SP;
  double H = 0.0;
  for (int k = 0; k <= 512; k++) {
    const double p = static_cast<double>(hist[k]) / n;
    if (p > 0)
      H = H - p * log10(p) / log10(2.0);
  }
  const double srate = static_cast<double>(NEXT_SP - 10) / PICTURE_SIZE_X / PICTURE_SIZE_Y;
  const double bpp = H * srate;
  if (INTERACTIVE_MODE)
    std::printf("H = %lf  srate = %lf   bpp = %lf\n", H, srate, bpp);
  return bpp;
}

// A file that cannot be opened leaves the run without statistics, its failure noted.
void Init_Stat_File(void)
{
  end_fidelity_tally();
  stat_failure = FALSE;
  stat_restoration_failure = FALSE;
  char stat_name[FILE_NAME_SIZE];
  Create_File_Names(INPUT_PICTURE, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, stat_name);
  if (!file_name_fits(stat_name)) {  // refused with its own line: no statistics
    stat_failure = TRUE;
    return;
  }
  if (!open_output(statfp, stat_name)) {
    std::printf("Cant open statictics file %s. statistical support is disabled.\n", stat_name);
    stat_failure = TRUE;
    return;
  }
  std::memcpy(stat_file_name, stat_name, sizeof stat_file_name);
  FILE *f = statfp.stream.get();
  std::fprintf(f, "-------------------------------------------\n");
  std::fprintf(f, "-     Korvindo Statistical Output         -\n");
  std::fprintf(f, "-------------------------------------------\n\n");
  std::fprintf(f, "Picture Name                  : %s\n", INPUT_PICTURE);
  std::fprintf(f, "Sampling Approacth            : %d\n", SAMPLING_APPROACH);
  std::fprintf(f, "Grid Alignment                : %s\n", GA_MODE ? "true" : "false");
  std::fprintf(f, "Adaption Method               : %d\n", ADAPTION_METHOD);
  std::fprintf(f, "Prediction Method             : %d\n", PREDICTION_METHOD);
  std::fprintf(f, "Restoration Method            : %d\n", RESTORATION_METHOD);
  std::fprintf(f, "Number of Interpulation Points: %d\n", IPNUM);
  std::fprintf(f, "\n");
  std::fprintf(f, "+-----------------------------------------------------------------------------+\n");
  std::fprintf(f, "|                                 Performance                                 |\n");
  std::fprintf(f, "+---------++----------+----------++----------+----------+----------+----------+\n");
  std::fprintf(f, "| Samples ||compaction|    bpp   ||    MSE   |    MED   |    SNR   |    dB    |\n");
  std::fprintf(f, "+---------++----------+----------++----------+----------+----------+----------+\n");
  std::fflush(f);
}

// Saves the restoration of a statistics row as the next picture of the sequence.
static void save_sequence_picture(void)
{
  char output_pic[FILE_NAME_SIZE];
  Create_File_Names(INPUT_PICTURE, output_pic, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr);
  char name[FILE_NAME_SIZE];
  const int length = std::snprintf(name, sizeof name, "%s-%d", output_pic,
                                   (NEXT_SP - 1) / SAMPLES_DELTA);
  if (output_pic[0] == '\0' || length >= FILE_NAME_SIZE)
    name[0] = '\0';
  if (!file_name_fits(name)) {
    stat_failure = TRUE;
    return;
  }
  const char *message;
  if (!Save_Picture(name, restored_picture, &message)) {
    std::printf("Saving restored picture as '%s' FAILED . %s\n", name, message);
    stat_failure = TRUE;
  }
}

// Writes one row of the table; with `flag` it restores the picture first, with the
// restoration method, and puts the prediction method back for the sampling that goes on. A
// restoration that fails says so on standard error, and its row measures what it left.
void Update_Stat_File(boolean flag)
{
  FILE *f = statfp.stream.get();
  if (f == nullptr)
    return;
  if (flag) {
    INTERPULATION_METHOD = RESTORATION_METHOD;
    memory_ran_short();  // a shortage before the row is not its own
    if (restore_picture_again() != VOR_OK) {
      stat_restoration_failure = TRUE;
      std::fprintf(stderr, "Restoration of the statistics row of %d samples failed: %s%s\n",
                   NEXT_SP - FIRST_INNER_SP, memory_ran_short() ? "not enough memory: " : "",
                   errmsg);
    }
    INTERPULATION_METHOD = PREDICTION_METHOD;
    if (!OUTPUT_SUPPRESS && OUTPUT_SEQUENCE && NEXT_SP - 1 < MAX_SAMPLE_POINTS - SAMPLE_CAPACITY_MARGIN)
      save_sequence_picture();
  }
  const double bpp = Calculate_Compaction();
  // The three measures as three calls would give them, kept from the row before.
  double mse, med, snr;
  table_fidelity_measures(&mse, &med, &snr);
  FIDELITY_CRITERIA = FIDELITY_SNR;
  std::fprintf(f, "| %6d  || %8.3lf | %8.6lf || %8.3lf | %8.3lf | %8.3lf | %8.3lf |\n",
               NEXT_SP - FIRST_INNER_SP, 8.0 / bpp, bpp, mse, med, snr, 10 * log10(snr));
  std::fprintf(f, "+---------++----------+----------++----------+----------+----------+----------+\n");
  std::fflush(f);
}

void Close_Stat_File(const char *msg)
{
  end_fidelity_tally();
  FILE *f = statfp.stream.get();
  if (f == nullptr)
    return;
  std::fprintf(f, "Closing file ...\n");
  std::fprintf(f, "%s\n", msg);
  if (!commit_output(statfp)) {
    std::printf("Error while writing statistics file %s.\n", stat_file_name);
    stat_failure = TRUE;
  }
}

boolean stat_output_failed(void)
{
  return stat_failure;
}

boolean stat_restoration_failed(void)
{
  return stat_restoration_failure;
}
