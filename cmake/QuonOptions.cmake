# Compiler settings shared by every target of the project.

# Warnings for the library's own code, treated as errors.
set(QUON_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers)

if(QUON_SANITIZE)
  # The vptr check needs run-time type information, which the freestanding
  # layer is built without.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(QUON_TSAN)
  # ThreadSanitizer for the synchronisation and thread-local code.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
