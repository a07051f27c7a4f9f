#include "boardsim.h"
