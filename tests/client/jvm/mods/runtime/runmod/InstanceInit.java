package runmod;
public final class InstanceInit {
    public void init() {}
}
