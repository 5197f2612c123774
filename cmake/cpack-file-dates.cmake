# Run by CPack once it has staged the files to pack: dates every staged file and folder at
# SOURCE_DATE_EPOCH, when that is set, so that the archive records no build time.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(
    COMMAND find ${CPACK_TEMPORARY_DIRECTORY} -exec touch -h -d @$ENV{SOURCE_DATE_EPOCH} {} +
    COMMAND_ERROR_IS_FATAL ANY)
endif()
