# Assembles build/Orvane.app around the executable.
