# Writes the manual page (section 6) from the program's own --help, so that
# the two never disagree:
#
#   cmake -DPROGRAM=miruteka -DOUTPUT=miruteka.6 -DDATE=YYYY-MM-DD -P man_page.cmake
#
# The help's first line is the synopsis ("usage: miruteka ARGS"), its second
# the one-line description. After them, "  TERM   TEXT" lines (two spaces in,
# two or more between) are the entries of a list, a title of one or two words
# alone on a line with a colon ("Keys:") starts a section of that title, and
# other lines are running text. Entries
# before the first title are the OPTIONS; running text before it belongs to
# the DESCRIPTION.

execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
execute_process(COMMAND ${PROGRAM} --version OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0 OR help STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} --help gave no help (status ${status})")
endif()

# Text for roff: backslashes escaped, option dashes as minus signs, no line
# starting with a control character.
function(roff out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|[ [(|])--" "\\1\\\\-\\\\-" text "${text}")
  string(REGEX REPLACE "^([.'])" "\\\\&\\1" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Semicolons would split the list of lines: they travel as a placeholder.
string(REPLACE ";" "<semicolon>" help "${help}")
string(REGEX REPLACE "\n$" "" help "${help}")
string(REPLACE "\n" ";" lines "${help}")

list(POP_FRONT lines usage summary)
string(REGEX REPLACE "^usage: [^ ]+ ?" "" synopsis "${usage}")
roff(synopsis "${synopsis}")
string(REGEX REPLACE "[.]$" "" whatis "${summary}")
string(SUBSTRING "${whatis}" 0 1 first)
string(SUBSTRING "${whatis}" 1 -1 rest)
string(TOLOWER "${first}" first)
roff(whatis "${first}${rest}")
roff(summary "${summary}")

set(description "${summary}\n")
set(sections "")
set(section "OPTIONS")
set(body "")
set(text_open FALSE) # whether the last line written was running text
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Z][a-z]*( [a-z]+)?):$")
    if(NOT body STREQUAL "")
      string(APPEND sections ".SH ${section}\n${body}")
    endif()
    string(TOUPPER "${CMAKE_MATCH_1}" section)
    set(body "")
    set(text_open FALSE)
  elseif(line MATCHES "^  ([^ ].*[^ ]|[^ ])   *([^ ].*)$")
    roff(term "${CMAKE_MATCH_1}")
    roff(item "${CMAKE_MATCH_2}")
    string(APPEND body ".TP\n.B ${term}\n${item}\n")
    set(text_open FALSE)
  elseif(line MATCHES "^ *$")
    set(text_open FALSE)
  else()
    string(STRIP "${line}" line)
    roff(line "${line}")
    if(text_open)
      set(add "${line}\n")
    else()
      set(add ".PP\n${line}\n")
    endif()
    if(section STREQUAL "OPTIONS")
      string(APPEND description "${add}")
    else()
      string(APPEND body "${add}")
    endif()
    set(text_open TRUE)
  endif()
endforeach()
if(NOT body STREQUAL "")
  string(APPEND sections ".SH ${section}\n${body}")
endif()

roff(version "${version}")
set(page ".TH MIRUTEKA 6 \"${DATE}\" \"${version}\" \"Games\"
.SH NAME
miruteka \\- ${whatis}
.SH SYNOPSIS
.B miruteka
${synopsis}
.SH DESCRIPTION
${description}${sections}")
string(REPLACE "<semicolon>" ";" page "${page}")
file(WRITE ${OUTPUT} "${page}")
