// The sanitizers' defaults for every fuzz target, so that one input run by
// hand, a campaign and the seed runs of CTest behave alike: no leak check at
// exit (Qt and the libraries keep process-long allocations, which it would
// report as a finding). ASAN_OPTIONS set by the caller still take
// precedence.
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
    return "detect_leaks=0";
}
