"""The parts of bench/start-to-interface, one concern each."""
