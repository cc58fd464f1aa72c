// What the fuzz targets share: a check that stops the run with a message
// when a property the code promises does not hold.
#pragma once
#include <cstdio>
#include <cstdlib>

inline void FuzzCheck(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}
