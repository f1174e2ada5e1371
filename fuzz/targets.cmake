# The fuzz targets: fuzz_<name>.cpp each, with its seed corpus in corpus/<name>/.
set(LUNOR_FUZZ_TARGETS json guide_cut external_guide hls_master session_token stored_address)
