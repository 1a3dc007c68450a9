// Entry of velmo-host, the reference parent.
int main() { return 0; }
