#include "app/frame/current_db.h"

namespace vm {
uint8_t CurrentDbStatus = 0;
}
