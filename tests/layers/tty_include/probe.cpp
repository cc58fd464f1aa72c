// A file as the terminal's codecs must never be: the check of their folder
// stops the build on it.
#include <termios.h>
int probe = 1;
