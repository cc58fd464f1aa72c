// A file as a layer above the host must never be: the platform check stops
// the build on it.
#ifdef _WIN32
int probe = 1;
#endif
