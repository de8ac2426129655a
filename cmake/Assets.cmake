# The launch screen's files are compiled into the executable by a host tool.
set(ORVANE_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
set(ORVANE_ASSET_SOURCES "")
