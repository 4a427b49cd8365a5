// An on/off button; it reports its state as pressed and asks for the opposite.
export interface SwitchProps {
  checked: boolean;
  onChange: (next: boolean) => void;
  label?: string;
  disabled?: boolean;
}

export function SwitchControl({ checked, onChange, label, disabled }: SwitchProps) {
  return (
    <button
      type="button"
      className={`switch-control${checked ? ' on' : ''}`}
      aria-pressed={checked}
      aria-label={label}
      disabled={disabled}
      onClick={() => onChange(!checked)}
    >
      <span className="switch-knob" />
    </button>
  );
}
