# SATBEEP.COM from the decoder's sources. Left out, with one message, where
# the compiler cannot emit 16-bit code or binutils is missing, and in the
# sanitizer build (its flags have no meaning for DOS code).
set(SATBEEP_COM_FLAGS
  -m16 -march=i386 -Os -ffloat-store -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-pic
  -fno-stack-protector -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-builtin-printf
  -ffunction-sections -fdata-sections)

include(CheckCXXSourceCompiles)
# Compiled only, never linked: there is no 16-bit C library to link with.
set(CMAKE_REQUIRED_FLAGS "-m16 -march=i386")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
check_cxx_source_compiles("#include <cstdio>\nint f(double x, std::FILE* s) { return s ? static_cast<int>(x) : 0; }"
                          SATBEEP_HAVE_M16)
unset(CMAKE_TRY_COMPILE_TARGET_TYPE)
unset(CMAKE_REQUIRED_FLAGS)
find_program(SATBEEP_LD NAMES ld)
find_program(SATBEEP_OBJCOPY NAMES objcopy)

if(SATBEEP_SANITIZE)
  set(SATBEEP_COM_MISSING "the sanitizer build makes no DOS code")
elseif(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR NOT SATBEEP_HAVE_M16)
  set(SATBEEP_COM_MISSING "it needs g++ with -m16 and the 32-bit headers (g++-multilib)")
elseif(NOT SATBEEP_LD OR NOT SATBEEP_OBJCOPY)
  set(SATBEEP_COM_MISSING "it needs binutils (ld, objcopy)")
endif()

if(SATBEEP_COM_MISSING)
  message(STATUS "SATBEEP.COM is left out: ${SATBEEP_COM_MISSING}")
  set(SATBEEP_COM OFF)
  return()
endif()
set(SATBEEP_COM ON)
enable_language(ASM)  # the start-up code

set(com_sources ${SATBEEP_CORE_SOURCES} decoder/tlm2.cpp
  platform/dos/c_library.cpp platform/dos/dos_calls.cpp platform/dos/dos_process.cpp platform/dos/dos_streams.cpp
  platform/dos/report_digits_dos.cpp)
add_library(satbeep_com_objects OBJECT ${com_sources} platform/dos/start.S)
target_include_directories(satbeep_com_objects PRIVATE decoder fft exact platform platform/dos)
target_compile_definitions(satbeep_com_objects PRIVATE SATBEEP_DOS SATBEEP_NO_SIMD)
target_compile_options(satbeep_com_objects PRIVATE ${SATBEEP_COM_FLAGS})
# The C library's own functions must not be recognised as calls to
# themselves (a copy loop in memcpy would become a call to memcpy).
set_source_files_properties(platform/dos/c_library.cpp TARGET_DIRECTORY satbeep_com_objects
                            PROPERTIES COMPILE_OPTIONS "-ffreestanding;-fno-tree-loop-distribute-patterns")

set(com_elf ${CMAKE_BINARY_DIR}/satbeep-com.elf)
set(com_image ${CMAKE_BINARY_DIR}/SATBEEP.COM)
set(com_script ${PROJECT_SOURCE_DIR}/platform/dos/com.ld)
add_custom_command(OUTPUT ${com_image}
  COMMAND ${SATBEEP_LD} -m elf_i386 -nostdlib --gc-sections --no-check-sections -T ${com_script} -Map ${CMAKE_BINARY_DIR}/satbeep-com.map
          -o ${com_elf} $<TARGET_OBJECTS:satbeep_com_objects>
  COMMAND ${SATBEEP_OBJCOPY} -O binary ${com_elf} ${com_image}
  DEPENDS satbeep_com_objects $<TARGET_OBJECTS:satbeep_com_objects> ${com_script}
  COMMAND_EXPAND_LISTS
  COMMENT "Linking SATBEEP.COM"
  VERBATIM)
add_custom_target(satbeep-com ALL DEPENDS ${com_image})
