#pragma once
// What the shared library vmfil32 exports. Its layers are built with hidden
// visibility; a class, function or global that the program (or a test linked
// the way the program is) uses from the library is marked VM_API.
#define VM_API __attribute__((visibility("default")))
