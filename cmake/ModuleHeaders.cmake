# The module rule, kept by the build: every header is included as "module/Header.h", and a
# target finds a module's headers only when it links that module. Each module gets a folder
# of its own in the build tree that holds one link, named after the module, to its source
# folder; the module's target hands that folder to its users as its include directory. A
# module that includes a module it does not link (one above it) fails to compile.
set(TAVORIN_MODULE_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/module-include)

# tavorin_module_headers(TARGET [PUBLIC_HEADERS header...])
# Without PUBLIC_HEADERS every header of the folder is the module's interface. With them,
# its users see those alone; the target itself (and whatever links TARGET_internals, such
# as the module's own tests) sees every header. A header-only INTERFACE target hands out
# the headers it names and nothing else.
function(tavorin_module_headers target)
  cmake_parse_arguments(M "" "" "PUBLIC_HEADERS" ${ARGN})
  get_filename_component(module ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  get_target_property(type ${target} TYPE)
  set(all ${TAVORIN_MODULE_INCLUDE_ROOT}/${module})
  file(MAKE_DIRECTORY ${all})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${all}/${module} SYMBOLIC)
  if(NOT M_PUBLIC_HEADERS)
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${all}>)
    return()
  endif()
  set(public ${TAVORIN_MODULE_INCLUDE_ROOT}/${target}-public)
  file(REMOVE_RECURSE ${public})
  file(MAKE_DIRECTORY ${public}/${module})
  foreach(header ${M_PUBLIC_HEADERS})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${header})
      message(FATAL_ERROR "${target}: the public header ${header} is not in ${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${public}/${module}/${header} SYMBOLIC)
  endforeach()
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE $<BUILD_INTERFACE:${public}>)
    return()
  endif()
  target_include_directories(${target} PRIVATE ${all} INTERFACE $<BUILD_INTERFACE:${public}>)
  add_library(${target}_internals INTERFACE)
  target_include_directories(${target}_internals INTERFACE ${all})
  target_link_libraries(${target}_internals INTERFACE ${target})
endfunction()

# Every source file of the program's folders belongs to a target: a file left out of an
# explicit source list would otherwise go unnoticed until its code is missed. The glob
# here only checks the lists; it builds nothing.
function(tavorin_check_source_lists)
  file(GLOB_RECURSE on_disk LIST_DIRECTORIES false CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/app/*.cpp
       ${CMAKE_SOURCE_DIR}/billingdb/*.cpp)
  set(listed "")
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(sources ${target} SOURCES)
      if(NOT sources)
        continue()
      endif()
      get_target_property(base ${target} SOURCE_DIR)
      foreach(source ${sources})
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${base} NORMALIZE)
        list(APPEND listed ${source})
      endforeach()
    endforeach()
  endwhile()
  set(missing "")
  foreach(file ${on_disk})
    if(NOT file IN_LIST listed)
      file(RELATIVE_PATH shown ${CMAKE_SOURCE_DIR} ${file})
      list(APPEND missing ${shown})
    endif()
  endforeach()
  if(missing)
    list(JOIN missing "\n  " shown)
    message(FATAL_ERROR "These source files belong to no target; add each to its "
                        "folder's source list:\n  ${shown}")
  endif()
endfunction()
