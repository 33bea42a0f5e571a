// Forced into the importer's sources in the fuzz build only (clang): Debian's
// ITK 5.2 was configured with GCC, and its compiler detection refuses any
// other compiler. Its detection header is read here once, while clang passes
// for GCC 12, whose C++ features clang 14 has; its include guard keeps it
// from being read again. The macros are restored at once.
#pragma once

#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wbuiltin-macro-redefined"
#pragma push_macro("__clang__")
#pragma push_macro("__GNUC__")
#pragma push_macro("__GNUC_MINOR__")
#undef __clang__
#undef __GNUC__
#undef __GNUC_MINOR__
#define __GNUC__ 12
#define __GNUC_MINOR__ 2
#include <itk_compiler_detection.h>
#pragma pop_macro("__GNUC_MINOR__")
#pragma pop_macro("__GNUC__")
#pragma pop_macro("__clang__")
#pragma clang diagnostic pop
