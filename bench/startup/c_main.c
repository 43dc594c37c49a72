/* The yardstick of the start-up cost: the same empty program without the library. */
int main(void) { return 0; }
