/* A program that does nothing: the floor for what starting a process costs. */
int main(void) { return 0; }
