# Compares the dynamic symbols that libSarvok defines with the API's names.
set(expected
  ArmScope ClearAll ClearMemory ClearTime CloseDevice DirectIO FindDevices FindDevicesEx
  GetAcquisitionStatus GetDeviceInfo GetDeviceInfoEx GetParam GetScopeStatus OpenDevice
  OpenDeviceEx ReadListEvents ReadScope ReadScopeEx ReadSpectrum RestoreDefaults SaveDefaults
  SaveSettings SetCallback SetParam SetTestMode StartAcquisition StopAcquisition)
execute_process(COMMAND nm -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(found)
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] ([^ @]+)")
    list(APPEND found ${CMAKE_MATCH_1})
  endif()
endforeach()
list(SORT found)
list(SORT expected)
list(LENGTH expected n)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "libSarvok exports\n  ${found}\nbut the API is the ${n} names\n  ${expected}")
endif()
message(STATUS "libSarvok exports exactly the ${n} API names")
