// PLACEHOLDER: replaced by its owner; keeps the programs linkable meanwhile.
int main() { return 0; }
