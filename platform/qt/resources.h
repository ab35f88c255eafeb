#pragma once
// The directory of the program's resources (help topics, icons, pictures):
// $VELLUMAR_RESOURCES when set, else resources/ beside the program, else the
// source tree's resources/.
#include <QString>

#include "platform/core/export.h"

namespace vm {

VM_API QString resourceDir();

}  // namespace vm
