# velmora_address_sanitized(COPY ORIGINAL [REPLACING ORIGINAL_LINK COPY_LINK]...):
# a static library COPY of the library ORIGINAL, its own sources compiled
# again under AddressSanitizer with the same include folders, definitions,
# options and links, where each ORIGINAL_LINK named is linked as its
# COPY_LINK instead. Called where ORIGINAL is made, whose imported links are
# seen there only. The original stays as it is; the copy is built only for
# what links it.
set(VELMORA_ADDRESS_SANITIZER_OPTIONS -fsanitize=address -fno-omit-frame-pointer -O1)

function(velmora_address_sanitized copy original)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "REPLACING")
  get_target_property(sourceDir ${original} SOURCE_DIR)
  get_target_property(sources ${original} SOURCES)
  set(copiedSources)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${sourceDir}")
    list(APPEND copiedSources "${source}")
  endforeach()
  add_library(${copy} STATIC ${copiedSources})
  foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES COMPILE_DEFINITIONS
                   INTERFACE_COMPILE_DEFINITIONS COMPILE_OPTIONS INTERFACE_LINK_OPTIONS AUTOMOC)
    get_target_property(value ${original} ${property})
    if(value)
      set_property(TARGET ${copy} PROPERTY ${property} "${value}")
    endif()
  endforeach()
  foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(links ${original} ${property})
    if(NOT links)
      continue()
    endif()
    set(replacing ${arg_REPLACING})
    while(replacing)
      list(POP_FRONT replacing from to)
      list(TRANSFORM links REPLACE "^${from}$" "${to}")
      list(TRANSFORM links REPLACE "^\\$<LINK_ONLY:${from}>$" "$<LINK_ONLY:${to}>")
    endwhile()
    set_property(TARGET ${copy} PROPERTY ${property} "${links}")
  endforeach()
  target_compile_options(${copy} PRIVATE ${VELMORA_ADDRESS_SANITIZER_OPTIONS})
  target_link_options(${copy} INTERFACE -fsanitize=address)
  set_target_properties(${copy} PROPERTIES EXCLUDE_FROM_ALL ON)
endfunction()
