/* A shared library that loads but is no plot module. */
int quorlin_not_a_plot_module(void) { return 0; }
