// Built only by the layer test (tests/layers.cmake): includes the one header
// named by QUORVEX_PROBE_HEADER, with the include rules of one layer.
#include QUORVEX_PROBE_HEADER
