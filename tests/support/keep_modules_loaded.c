/* Preloaded into the sanitizer test run: keeps every shared object loaded until the
 * process ends, so that the leak report at exit can still name the library an
 * allocation came from (Qt plug-ins and Mesa's driver are unloaded at exit otherwise)
 * and tests/lsan.supp can match it. */
int dlclose(void *handle)
{
    (void)handle;
    return 0;
}
