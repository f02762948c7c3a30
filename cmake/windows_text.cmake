# A text file for Windows readers: CR LF line ends, and a manual page set
# as plain text first. cmake -DINPUT=... -DOUTPUT=... [-DGROFF=...] -P this
if(GROFF)
  # Plain ASCII: no overstrikes for bold or underline, no colour.
  execute_process(COMMAND ${GROFF} -man -Tascii -P-c -P-b -P-u -P-o ${INPUT}
                  OUTPUT_VARIABLE text RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "groff could not set ${INPUT}")
  endif()
else()
  file(READ ${INPUT} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
