# Makes a delay-load import library from the toolchain's import library of a system DLL: the same functions,
# bound when the program first calls one of them, so that the DLL is not loaded at start-up.
#   cmake -DNM=nm -DDLLTOOL=dlltool -DIMPORT_LIBRARY=libbcrypt.a -DDLL=bcrypt.dll -DUNDERSCORED=OFF -DWORK=dir
#         -DOUTPUT=libbcrypt_delayed.a -P DelayLoadLibrary.cmake
# UNDERSCORED: the target puts an underscore before every C name (x86).
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${NM}" -g "${IMPORT_LIBRARY}" OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} cannot read ${IMPORT_LIBRARY}")
endif()
# Every function the import library offers, as its import pointer names it: "__imp_Name" for x64,
# "__imp__Name@bytes" (stdcall) or "__imp__Name" for x86.
string(REGEX MATCHALL " I __imp_[^\r\n]+" pointers "${symbols}")
set(definition "LIBRARY ${DLL}\nEXPORTS\n")
set(count 0)
foreach(pointer IN LISTS pointers)
  string(REGEX REPLACE "^ I __imp_" "" name "${pointer}")
  if(UNDERSCORED)
    string(REGEX REPLACE "^_" "" name "${name}")
  endif()
  string(APPEND definition "${name}\n")
  math(EXPR count "${count} + 1")
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${IMPORT_LIBRARY} names no function")
endif()
file(MAKE_DIRECTORY "${WORK}")
get_filename_component(base "${OUTPUT}" NAME_WE)
file(WRITE "${WORK}/${base}.def" "${definition}")
# --kill-at: the DLL exports the undecorated names that x86 stdcall symbols stand for.
execute_process(COMMAND "${DLLTOOL}" --kill-at --input-def "${WORK}/${base}.def" --dllname "${DLL}"
                        --output-delaylib "${OUTPUT}"
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${DLLTOOL} cannot make ${OUTPUT}")
endif()
