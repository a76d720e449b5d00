// The two programs of a network match must compute every rule alike, on any x86-64 machine.
// The compiler is told not to fuse multiplications and additions (-ffp-contract=off), but
// glibc's libm picks its own code for sin, cos, atan2 and exp by the processor's features at
// start-up: on a processor with FMA it runs variants that can round differently. Before a
// network match the program therefore runs itself again with glibc told to ignore those
// features (GLIBC_TUNABLES), so every machine runs the same plain SSE2 code.
#pragma once

#include <string>

// The GLIBC_TUNABLES value that keeps the given one and hides the features.
std::string PortableMathTunables(const char* existing);
// Runs the program again (argv as given) with those tunables, unless this already is such a
// run; returns only when that is so or the new run could not start.
void RerunWithPortableMath(char** argv);
