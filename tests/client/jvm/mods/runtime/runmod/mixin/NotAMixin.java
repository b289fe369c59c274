package runmod.mixin;
public class NotAMixin {}
