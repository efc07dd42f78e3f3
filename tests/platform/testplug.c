/* Plug-in used by the loader tests. */
int testplug_answer(void) { return 42; }
