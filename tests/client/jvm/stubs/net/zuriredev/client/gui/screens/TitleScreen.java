package net.zuriredev.client.gui.screens;

public class TitleScreen extends Screen {}
