# Included by CTest after the test programs' cases are listed. The cases
# that read their files back through LibreOffice share one conversion per
# group of files: the first case converts, the others wait for it. Run one
# at a time, such cases no longer hold a slot each while one LibreOffice
# works; the others then find the conversion done.
foreach(name IN LISTS test_platform_exchange_TESTS)
    if(name MATCHES "^ExportWriters\\." OR name MATCHES "OldExcelWorkbook")
        set_tests_properties("${name}" PROPERTIES RESOURCE_LOCK libreoffice)
    endif()
endforeach()
