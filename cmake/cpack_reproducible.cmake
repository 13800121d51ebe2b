# Read by CPack as it packs: the archive's time stamps are SOURCE_DATE_EPOCH.
#
# By default that is the last commit's time, taken now rather than when the build was configured.
include(${CMAKE_CURRENT_LIST_DIR}/source_date_epoch.cmake)
exile_require_source_date_epoch(exile_epoch)
set(ENV{SOURCE_DATE_EPOCH} ${exile_epoch})
