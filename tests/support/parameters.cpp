// The parameter snapshot: the bytes of every parameter global, listed once.
#include "parameters.h"

#include <cstddef>
#include <cstring>

#include "params.h"

namespace {

// Address and byte count of one parameter global; restore() writes through `at`, so each entry
// must name a modifiable object.
struct Parameter {
  void *at;
  std::size_t size;
};

// Takes the address and the sizeof of the same expression, so an entry's size always matches its
// object.
#define PARAMETER(name) Parameter{&(name), sizeof(name)}

// Constant-initialized, so that a snapshot taken during the program's start-up finds it whole.
constexpr Parameter PARAMETERS[] = {
    PARAMETER(INFINITE), PARAMETER(SET_SIZE), PARAMETER(MAX_SAMPLE_POINTS),
    PARAMETER(SAMPLES_DELTA), PARAMETER(MAX_VD_SIZE), PARAMETER(UPDATE_RATE),
    PARAMETER(SAMPLING_APPROACH), PARAMETER(GA_MODE), PARAMETER(ADAPTION_METHOD),
    PARAMETER(INTERPULATION_METHOD), PARAMETER(PREDICTION_METHOD),
    PARAMETER(EQUAL_WEIGHT_METHOD), PARAMETER(RESTORATION_METHOD), PARAMETER(IPNUM),
    PARAMETER(FIDELITY_CRITERIA), PARAMETER(INPUT_PICTURE), PARAMETER(OUTPUT_DIRECTORY),
    PARAMETER(OUTPUT_SEQUENCE), PARAMETER(OUTPUT_SUPPRESS), PARAMETER(DB_STORE),
    PARAMETER(STAT_OUTPUT), PARAMETER(PICTURE_NUMBER), PARAMETER(PICTURE_SIZE_X),
    PARAMETER(PICTURE_SIZE_Y), PARAMETER(PIC_MIN_X), PARAMETER(PIC_MAX_X), PARAMETER(PIC_MIN_Y),
    PARAMETER(PIC_MAX_Y), PARAMETER(PIC_W), PARAMETER(PIC_H), PARAMETER(WIN_MIN_X),
    PARAMETER(WIN_MAX_X), PARAMETER(WIN_MIN_Y), PARAMETER(WIN_MAX_Y), PARAMETER(ESP_DISTANCE),
    PARAMETER(INTERACTIVE_MODE),
};

#undef PARAMETER

}  // namespace

// Appends each parameter's raw bytes in table order into one string: a 4-byte int followed by an
// 8-byte double gives 12 bytes.
ParameterSnapshot::ParameterSnapshot() {
  for (const Parameter &p : PARAMETERS) bytes_.append(static_cast<const char *>(p.at), p.size);
}

// Walks the same table in the same order, advancing the offset by each size, so every parameter
// gets back exactly the bytes taken from it.
void ParameterSnapshot::restore() const {
  std::size_t offset = 0;
  for (const Parameter &p : PARAMETERS) {
    std::memcpy(p.at, bytes_.data() + offset, p.size);
    offset += p.size;
  }
}
