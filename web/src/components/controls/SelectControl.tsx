// A drop-down of {value, label} options that answers the chosen value.
export interface SelectOption<T extends string = string> {
  value: T;
  label: string;
}

export interface SelectProps<T extends string = string> {
  value: T;
  options: readonly SelectOption<T>[];
  onChange: (value: T) => void;
  label?: string;
  disabled?: boolean;
}

export function SelectControl<T extends string = string>({ value, options, onChange, label, disabled }: SelectProps<T>) {
  return (
    <select className="select-control" value={value} aria-label={label} disabled={disabled} onChange={(e) => onChange(e.target.value as T)}>
      {options.map((o) => (
        <option key={o.value} value={o.value}>
          {o.label}
        </option>
      ))}
    </select>
  );
}
