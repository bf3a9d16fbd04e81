// Entry point. The shell's start-up replaces this body once it lands.
int main()
{
    return 0;
}
