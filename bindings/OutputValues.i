// Output parameters that come back to the script as results, chosen by parameter name: a
// method whose parameters are named x, y and z writes three numbers instead of taking them.
// Declared before the classes, since typemaps hold for the declarations that follow them.

%include <typemaps.i>

%apply float* OUTPUT { float* x, float* y, float* z };
// They read nothing from the stack.
%typemap(arginit) float* x, float* y, float* z ""
