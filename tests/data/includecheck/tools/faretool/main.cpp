#include "fare/farefile.h"
#include "board/boardlook.h"
