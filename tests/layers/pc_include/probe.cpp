// A workflow file that reaches into the PC past the toolkit: the check of
// the composition root must refuse it.
#include "pc/keyboard.h"
