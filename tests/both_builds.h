// Runs a check on each build of the loops that have two (platform/wide_vectors.h): the plain
// one, and the AVX2 one where this processor runs it. The processor's choice is restored.
#pragma once

#include <gtest/gtest.h>

#include "platform/wide_vectors.h"

template <class Check>
void OnBothBuilds(Check&& check) {
  for (const bool wide : {false, true}) {
    if (wide && !WideVectorsUsable()) continue;
    UseWideVectors(wide);
    SCOPED_TRACE(wide ? "AVX2 build" : "plain build");
    check();
  }
  UseWideVectors(true);
}
